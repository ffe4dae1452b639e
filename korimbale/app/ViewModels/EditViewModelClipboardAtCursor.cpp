// The current clip at the cursor (split, delete, copy, cut), duplicates, and every paste.
#include "EditViewModel.h"

#include "../Utils/Log.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{

namespace
{
// Acts on the current clip, which is sought in the selection first and at the cursor after that,
// and pastes what was copied. Pastes at the cursor, on a track or at a time meet in pasteAtCursor,
// which prefers the held group over the single clip in lastCopiedClipId. A paste at a given time
// or track therefore moves the cursor first. The engine does the pasting; the lanes are re-read
// 0.05 s later, and steps that build on the result, such as scrolling or selecting the new clip,
// wait longer.
const TypeLog log ("EditViewModel: ");

juce::String result (bool ok)
{
    return ok ? "success" : "failed";
}
} // namespace

// Without a selection the clip under the cursor is taken. Otherwise only selected clips count:
// first one on the cursor's lane, then one on any lane.
std::optional<AudioClip> EditViewModel::clipToSplitAtCursor() const
{
    // A selected clip is the one the person means: the cursor's lane can be
    // another's (a click on the ruler keeps it, a header click sets none),
    // and a clip of another track under the cursor is not theirs to cut.
    const auto selected = selectedClips();
    if (selected.empty())
        return clipUnderCursor();
    const auto t = cursorTime.get();
    // The start belongs to the clip and the end does not: a clip from 2 to 5 covers 2 but not 5.
    // Where two clips meet, the cursor is thus on the later one.
    const auto covers = [t] (const AudioClip& c) { return c.startTime <= t && c.startTime + c.duration > t; };
    const auto& lane = cursorTrackIndex.get();
    for (const auto& c : selected)
        if (covers (c) && lane && c.trackId == *lane)
            return c;
    // Second pass without the lane, for a cursor that has no lane or sits on another one.
    for (const auto& c : selected)
        if (covers (c))
            return c;
    // Deliberately empty instead of falling back to the clip under the cursor, which is not the
    // selected one.
    return std::nullopt;
}

// An empty answer has two causes, and the selection tells them apart: either the selected clips
// lie elsewhere, or there is no clip at all.
void EditViewModel::splitClipAtCursor()
{
    const auto t = cursorTime.get();
    if (const auto clip = clipToSplitAtCursor())
        splitClip (clip->id, t);
    else if (! selectedClips().empty())
        log ("The selected clip does not lie under the cursor; nothing to split");
    else
        log ("No clip under cursor to split");
}

// Only the first target that exists is deleted: the flagged clips, else the clip in selectedClip,
// else the one under the cursor.
void EditViewModel::deleteCurrentClip()
{
    if (! selectedClips().empty())
        deleteSelectedClips();
    else if (selectedClip.get())
        deleteClip (selectedClip.get()->id);
    else if (const auto clip = clipUnderCursor())
        deleteClip (clip->id);
    else
        log ("No clip selected or under cursor to delete");
}

// With a selection this is a group copy; otherwise the single clip under the cursor replaces
// whatever group was held.
void EditViewModel::copyCurrentClip()
{
    if (! selectedClips().empty())
    {
        copySelectedClips();
        return;
    }
    const auto clip = clipUnderCursor();
    if (! clip)
    {
        log ("No clip selected or under cursor to copy");
        return;
    }
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    const bool ok = bridge->copyClip (clip->id);
    logLine ("CopyClip result: " + result (ok));
    if (! ok)
        return;
    lastCopiedClipId = clip->id;
    // pasteAtCursor looks at the group first, so an old group left here would be pasted instead of
    // this clip. It is cleared only after the engine's success, so a failed copy keeps the former
    // clipboard.
    clipboardPart.clearGroup();
}

// Selected clips are cut as a group. A single clip under the cursor goes through the engine's own
// cut, which copies and removes in one call.
void EditViewModel::cutCurrentClip()
{
    const auto selected = selectedClips();
    if (! selected.empty())
    {
        log ("Cutting " + juce::String ((int) selected.size()) + " selected clips");
        cutSelectedClips();
        return;
    }
    const auto clip = clipUnderCursor();
    if (! clip)
    {
        log ("No clip selected or under cursor to cut");
        return;
    }
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    const bool ok = bridge->cutClip (clip->id);
    logLine ("CutClip result: " + result (ok));
    if (! ok)
        return;
    // The engine's clipboard holds the cut clip: the next paste pastes it.
    lastCopiedClipId = clip->id;
    clipboardPart.clearGroup();
    // The local list has not been edited by this cut, so the clip's lane can normally still be
    // read from it. If it cannot, the lane is unknown and the whole timeline is refreshed.
    if (const auto position = clipPosition (clip->id))
    {
        const auto lane = clips.get()[*position].trackId;
        services.scheduler.postAfter (0.05, weakSelf.bind ([lane] (EditViewModel& vm) { vm.updateTimelineForTrack (lane); }));
    }
    else
    {
        logLine ("CutClip: Clip not found in local state, falling back to full refresh");
        services.scheduler.postAfter (0.05, weakSelf.bind ([] (EditViewModel& vm) { vm.refreshTimeline(); }));
    }
}

// Picks the track a paste starts from: the cursor's lane if it exists, else the group's origin
// track, else the lowest selected track, else 0. With 4 tracks, a cursor lane of 7 is ignored and
// an origin of 6 is clamped to 3. The upper bound never falls below 0, as clamp needs its bounds
// in order even without tracks.
std::int64_t EditViewModel::anchorTrackIndex() const
{
    const auto count = (std::int64_t) tracks->size();
    if (const auto& lane = cursorTrackIndex.get(); lane && *lane >= 0 && *lane < count)
        return *lane;
    if (! clipboardPart.multiClipClipboard().empty())
        return std::clamp<std::int64_t> (clipboardPart.multiClipClipboardOriginTrack(), 0, std::max<std::int64_t> (count - 1, 0));
    if (! selectedTrackIndices->empty())
    {
        const auto smallest = *selectedTrackIndices->begin();
        return smallest >= 0 && smallest < count ? smallest : 0;
    }
    return 0;
}

// The outcome holds the number of clips asked for and the number pasted: both 0 if there was
// nothing to paste or no track at all, 1 and 0 for a single clip that failed, 1 and 1 for one that
// worked. A group reports its own numbers.
EditViewModel::PasteOutcome EditViewModel::pasteAtCursor()
{
    auto t = cursorTime.get();
    if (tracks->empty())
    {
        log ("No tracks available for paste");
        return {};
    }
    const auto anchor = anchorTrackIndex();
    if (! cursorTrackIndex.get())
        log ("No cursor track set for paste; defaulting anchorTrackIndex=" + juce::String (anchor));

    if (! clipboardPart.multiClipClipboard().empty())
    {
        // An armed time replaces the cursor's, so repeated group pastes can follow one another
        // without the cursor being moved. Single clips do not ask for it.
        if (const auto armed = clipboardPart.takeSequentialPasteTime (services.clock.absoluteSeconds()))
            t = *armed;
        return pasteClipboardClips (t, anchor);
    }
    if (! lastCopiedClipId.get())
    {
        log ("No clip in clipboard to paste");
        return {};
    }
    const auto* track = trackAt (anchor);
    if (track == nullptr)
    {
        log ("Track not found at index " + juce::String (anchor));
        return { 1, 0 };
    }
    auto bridge = engine();
    if (bridge == nullptr)
        return { 1, 0 };
    // The engine wants its own track id as text, while the refresh and the analytics below use the
    // track's index.
    const bool ok = bridge->pasteClip (*lastCopiedClipId.get(), std::to_string (track->engineTrackId), (double) t);
    logLine ("PasteClip result: " + result (ok));
    if (! ok)
        return { 1, 0 };
    services.analytics.track ("clip_pasted", { { "paste_position_seconds", (double) t }, { "track_index", anchor }, { "source_track_index", nullptr } });
    services.scheduler.postAfter (0.05, weakSelf.bind ([anchor] (EditViewModel& vm) { vm.updateTimelineForTrack (anchor); }));
    return { 1, 1 };
}

// Pastes the group with its layout kept, shifted to atTime and anchor. A clip that fails is logged
// and left out, and the others go on, so fewer may be pasted than asked for.
EditViewModel::PasteOutcome EditViewModel::pasteClipboardClips (float atTime, std::int64_t anchor)
{
    const auto& group = clipboardPart.multiClipClipboard();
    PasteOutcome outcome { group.size(), 0 };
    auto bridge = engine();
    if (bridge == nullptr)
    {
        log ("Engine not available for clipboard paste");
        return outcome;
    }
    if (group.empty())
    {
        log ("Clipboard is empty for multi-clip paste");
        return outcome;
    }
    std::set<std::int64_t> touched;
    for (const auto& entry : group)
    {
        // Keeps the distance between tracks: with origin 2 and anchor 5, an entry from track 3
        // goes to 6. With 6 tracks, numbered 0 to 5, that entry is skipped, not squeezed onto the
        // last one.
        const auto g = (entry.trackIndex - clipboardPart.multiClipClipboardOriginTrack()) + anchor;
        if (g < 0 || g >= (std::int64_t) tracks->size())
        {
            log ("Skipping paste of clip " + utf8 (entry.clipId) + " - target track " + juce::String (g) + " out of range");
            continue;
        }
        // A clip that was cut is no longer in the edit: the engine pastes the copy its clipboard kept.
        const bool stillInEdit = clipPosition (entry.clipId).has_value();
        if (stillInEdit && ! bridge->copyClip (entry.clipId))
        {
            log ("Failed to copy clip " + utf8 (entry.clipId) + " from clipboard");
            continue;
        }
        // Keeps the distance in time: with the group's origin at 4, an entry that started at 6.5
        // and a paste at 10 give 12.5.
        const float p = (entry.startTime - clipboardPart.multiClipClipboardOriginTime()) + atTime;
        if (bridge->pasteClip (entry.clipId, std::to_string (tracks.get()[(std::size_t) g].engineTrackId), (double) p))
        {
            touched.insert (g);
            ++outcome.pasted;
        }
        else
            log ("Failed to paste clip " + utf8 (entry.clipId));
    }
    // The clips are in the engine by now; with updates suppressed, no refresh is scheduled from
    // here.
    if (clipboardPart.suppressTimelineUpdatesOnPaste())
        return outcome;
    services.scheduler.postAfter (0.05, weakSelf.bind ([touched] (EditViewModel& vm) {
        for (const auto lane : touched)
            vm.updateTimelineForTrack (lane);
    }));
    return outcome;
}

// Copies and pastes in one go, without using the cursor or the held group. lastCopiedClipId is set
// as soon as the copy succeeds, so it names this clip even if the paste then fails.
bool EditViewModel::copyAndPasteClip (const std::string& clipId, std::int64_t toTrackIndex, float atTime)
{
    auto bridge = engine();
    if (bridge == nullptr)
    {
        log ("Engine not available for copy-paste operation");
        return false;
    }
    const auto* track = trackAt (toTrackIndex);
    if (track == nullptr)
    {
        log ("Target track not found at index " + juce::String (toTrackIndex));
        return false;
    }
    if (! bridge->copyClip (clipId))
    {
        log ("Failed to copy clip " + utf8 (clipId));
        return false;
    }
    services.analytics.track ("clip_copied", { { "clip_id", clipId }, { "track_index", toTrackIndex } });
    lastCopiedClipId = clipId;
    if (! bridge->pasteClip (clipId, std::to_string (track->engineTrackId), (double) atTime))
    {
        log ("Failed to paste clip " + utf8 (clipId));
        return false;
    }
    // Shows the copy locally ahead of the refresh. It is built from the source clip, so it is left
    // out if that is not in the list.
    if (const auto position = clipPosition (clipId))
        insertOptimisticClipCopy (clips.get()[*position], toTrackIndex, atTime);
    services.scheduler.postAfter (0.05, weakSelf.bind ([toTrackIndex] (EditViewModel& vm) { vm.updateTimelineForTrack (toTrackIndex); }));
    return true;
}

// Duplicates one clip only, the first selected in list order or else the one under the cursor, and
// places the copy at its end: a clip at 3 with a duration of 2 is repeated at 5.
bool EditViewModel::duplicateSelectedClip()
{
    const auto selected = selectedClips();
    const auto source = ! selected.empty() ? std::optional<AudioClip> (selected.front()) : clipUnderCursor();
    if (! source)
    {
        log ("No clip selected to duplicate");
        return false;
    }
    const auto lane = source->trackId;
    const auto time = source->startTime + source->duration;
    if (! copyAndPasteClip (source->id, lane, time))
        return false;
    // Waits longer than the 0.05 s refresh that copyAndPasteClip schedules, so the search runs
    // after that refresh was started.
    services.scheduler.postAfter (0.1, weakSelf.bind ([lane, time] (EditViewModel& vm) {
        // The paste gives back no id, so the new clip is recognised by its track and start. The
        // tolerance of 0.01 s allows for float times that do not come back exactly; the first
        // match is taken.
        for (const auto& clip : vm.clips.get())
            if (clip.trackId == lane && std::abs (clip.startTime - time) < 0.01f)
            {
                // The id is copied out and the position looked up again, because deselecting may
                // change the list that clip refers to.
                const auto id = clip.id;
                vm.deselectAllClips();
                if (const auto position = vm.clipPosition (id))
                {
                    vm.clips.modify ([&position] (auto& list) { list[*position].isSelected = true; });
                    vm.selectedClip = vm.clips.get()[*position];
                }
                return;
            }
        log ("Could not find newly duplicated clip at time " + juce::String (time) + " on track " + juce::String (lane));
    }));
    return true;
}

// Sets the cursor that pasteAtCursor will read, including its lane, which outranks the other
// choices in anchorTrackIndex. Without a given track the lane is the group's origin track, clamped
// to the tracks there are, or 0 if no group is held.
void EditViewModel::placeCursorForPaste (float time, std::optional<std::int64_t> onTrack)
{
    if (onTrack)
    {
        setCursor (time, std::to_string (*onTrack), *onTrack, false);
        return;
    }
    const auto last = std::max<std::int64_t> ((std::int64_t) tracks->size() - 1, 0);
    const auto lane = clipboardPart.multiClipClipboard().empty() ? 0 : std::clamp<std::int64_t> (clipboardPart.multiClipClipboardOriginTrack(), 0, last);
    setCursor (time, std::nullopt, lane, false);
}

void EditViewModel::pasteClipsAtCursor()
{
    pasteAtCursor();
    // The cursor is read when the task runs, not when it is posted, so the view follows it if it
    // has moved meanwhile. Times below 0 scroll to the start.
    services.scheduler.postAfter (0.1, weakSelf.bind ([] (EditViewModel& vm) { vm.layoutPart.setScrollPosition (std::max (vm.cursorTime.get(), 0.0f)); }));
}

// trackNumber counts from 1, unlike the indices elsewhere: with 4 tracks, 1 to 4 are valid, and 3
// means index 2.
void EditViewModel::pasteClipsAtCursorOnTrack (std::int64_t trackNumber)
{
    logLine ("EditViewModel: Pasting clips at cursor on track " + juce::String (trackNumber));
    if (trackNumber < 1 || trackNumber > (std::int64_t) tracks->size())
    {
        logLine ("EditViewModel: No track " + juce::String (trackNumber) + " to paste on; nothing was pasted");
        return;
    }
    // The cursor keeps its time and moves onto the track (its index, as
    // every cursor track id of the view model is); the paste lands there.
    const auto index = trackNumber - 1;
    setCursor (cursorTime.get(), std::to_string (index), index, false);
    // The paste itself is delayed here, so it uses the cursor as it is 0.05 s later. The scroll is
    // posted from inside the task and so comes after the paste.
    services.scheduler.postAfter (0.05, weakSelf.bind ([] (EditViewModel& vm) {
        vm.pasteAtCursor();
        logLine ("EditViewModel: Pasted clips at cursor on track completed");
        vm.services.scheduler.postAfter (0.1, vm.weakSelf.bind ([] (EditViewModel& v) { v.layoutPart.setScrollPosition (std::max (v.cursorTime.get(), 0.0f)); }));
    }));
}

// The paste reads its time from the cursor set here, while the scroll uses the time that was
// passed in.
void EditViewModel::pasteClipsAtTime (float time, std::optional<std::int64_t> onTrack)
{
    placeCursorForPaste (time, onTrack);
    services.scheduler.postAfter (0.05, weakSelf.bind ([time] (EditViewModel& vm) {
        vm.pasteAtCursor();
        vm.services.scheduler.postAfter (0.1, vm.weakSelf.bind ([time] (EditViewModel& v) { v.layoutPart.setScrollPosition (std::max (time, 0.0f)); }));
    }));
}

// Despite the name the paste is done before this returns; only completion is put off, by 0.05 s.
// The task holds nothing but the callback, which may be empty.
void EditViewModel::pasteClipsAtTimeAsync (float time, std::optional<std::int64_t> onTrack, std::function<void()> completion)
{
    placeCursorForPaste (time, onTrack);
    pasteAtCursor();
    services.scheduler.postAfter (0.05, [completion = std::move (completion)] {
        if (completion)
            completion();
    });
}

// As above, but the callback is also told how many clips were asked for and pasted. The outcome is
// fixed at the time of the paste and carried along by value.
void EditViewModel::pasteClipsAtTimeAsync (float time, std::optional<std::int64_t> onTrack, std::function<void (PasteOutcome)> completion)
{
    placeCursorForPaste (time, onTrack);
    const auto outcome = pasteAtCursor();
    services.scheduler.postAfter (0.05, [outcome, completion = std::move (completion)] {
        if (completion)
            completion (outcome);
    });
}

// Takes whole beats only; the position is turned into seconds once, here, and the rest is a paste
// at a time.
void EditViewModel::pasteClipsAtBarsBeats (std::int64_t bars, std::int64_t beats, std::optional<std::int64_t> onTrack)
{
    pasteClipsAtTime (secondsFromBarsBeats (bars, (double) beats), onTrack);
}

} // namespace korimbale
